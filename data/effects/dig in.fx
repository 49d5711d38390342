// Earth thrown aside while a vehicle digs in or out, until stopped.
{
	struct GPEffectComponent*[] Components = 1 
	{
		GPParticleEffect
		{
			string EffectName = "earth";
			int Layer = 1;
			float Duration = 0;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 0.9;
					float NumInitialParticles = 0;
					float DirectionalVelocity = 3;
					float DirectionalVelocityRandom = 1;
					float OrthogonalVelocity = 1.5;
					float_m Size = 0.25;
					bool EmitOnConcrete = false;
					float_m Radius = 0.4;
					float_m Height = 0;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 10;
						}
						};
					};
				}
			};
			struct GPParticleDeflectors Deflectors = 
			{
				struct GPParticleDeflector* TerrainDeflector = GPParticleDeflectorAbsorb
				{
					float AbsorptionCoefficient = 0.5;
				};
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererTrail
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.4, 0.3, 0.2, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 1 
					{
					{
						float Time = 0;
						float Value = 1;
					}
					};
				};
			};
		}
	};
}
