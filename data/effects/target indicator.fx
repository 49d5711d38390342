// A ring of points marking an ordered target, fading in a second.
{
	struct GPEffectComponent*[] Components = 1 
	{
		GPParticleEffect
		{
			string EffectName = "ring";
			int Layer = 3;
			float Duration = 0.1;
			bool Wind = false;
			struct GPParticleForces Forces = 
			{
				float Gravity = 0;
			};
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 1;
					float NumInitialParticles = 16;
					float DirectionalVelocity = 0;
					float DirectionalVelocityRandom = 0;
					float OrthogonalVelocity = 1;
					float OrthogonalVelocityRandom = 0;
					bool RandomRotate = false;
					float_m Size = 0.3;
					float_m Radius = 0.1;
					float_m Height = 0;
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
			struct GPParticleRenderer* Renderer = GPParticleRendererBillboard
			{
				string Particle = "effects_data/particle_spark.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD;
				color Color = {0.2, 1, 0.2, 1};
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
