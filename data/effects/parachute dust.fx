// Dust blown out where a parachuted load lands.
{
	struct GPEffectComponent*[] Components = 1 
	{
		GPParticleEffect
		{
			string EffectName = "dust";
			int Layer = 1;
			float Duration = 0.3;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 2;
					float LifeTimeRandom = 0.5;
					float NumInitialParticles = 20;
					float DirectionalVelocity = 0.5;
					float OrthogonalVelocity = 3;
					float OrthogonalVelocityRandom = 1;
					float_m Size = 1.5;
					bool EmitOnConcrete = false;
					bool EmitFromWater = false;
					float_m Radius = 1;
					float_m Height = 0.2;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.7, 0.6, 0.45, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.5;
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
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 2;
					}
					};
				};
			};
		}
	};
}
